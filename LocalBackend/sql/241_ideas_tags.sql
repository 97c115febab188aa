set client_min_messages = warning;
-- Promoting a saved idea to a card, and removing a tag from everything that carries it.
-- Safe to run again.

-- Makes a card on the board from the idea and marks the idea promoted. An idea whose card still
-- exists answers that card with "duplicate" instead of making a second one. Runs as the caller,
-- so the row rules of ideas, boards and cards decide what may be read and written.
create or replace function public.promote_planner_idea(p_idea_id uuid, p_board_id uuid) returns jsonb
language plpgsql security invoker set search_path = public as $$
declare
  idea public.planner_ideas%rowtype;
  existing_board uuid;
  card_id uuid;
  top integer;
begin
  -- The row lock keeps two promotions of one idea from making two cards.
  select * into idea from public.planner_ideas where id = p_idea_id for update;
  if not found then
    raise exception 'idea not found' using errcode = 'P0002', hint = 'planner_idea_missing';
  end if;
  if idea.promoted_card_id is not null then
    select c.board_id into existing_board from public.planner_cards c where c.id = idea.promoted_card_id;
    if found then
      return jsonb_build_object('card_id', idea.promoted_card_id, 'board_id', existing_board, 'duplicate', true);
    end if;
  end if;
  if not public.can_read_board(p_board_id) then
    raise exception 'board not found' using errcode = 'P0002', hint = 'planner_board_missing';
  end if;
  select min(c.position) into top from public.planner_cards c where c.board_id = p_board_id;
  insert into public.planner_cards (board_id, user_id, title, platform, saved_tag_ids, position)
  values (p_board_id, auth.uid(), idea.title, coalesce(idea.platform, 'other'), idea.tag_ids, coalesce(top, 0) - 1)
  returning id into card_id;
  update public.planner_ideas
     set promoted_card_id = card_id, promoted_at = now(), is_read = true
   where id = p_idea_id;
  if not found then
    -- The idea can be read but not changed by the caller: nothing may be left half done.
    raise exception 'permission denied for idea' using errcode = '42501';
  end if;
  return jsonb_build_object('card_id', card_id, 'board_id', p_board_id, 'duplicate', false);
end $$;

-- Strips the tag from every idea and card that carries it, for a caller who may delete the tag.
-- Security definer so that rows of other members carrying a workspace tag are cleaned too; the
-- caller's right is the one the tag's own delete rule asks for. A tag that is already gone is
-- nothing to do.
create or replace function public.planner_remove_tag(p_tag_id uuid) returns void
language plpgsql security definer set search_path = public as $$
declare
  tag public.planner_tags%rowtype;
begin
  select * into tag from public.planner_tags where id = p_tag_id;
  if not found then
    return;
  end if;
  if not public.can_delete_scoped(tag.user_id, tag.organization_id) then
    raise exception 'permission denied for tag' using errcode = '42501';
  end if;
  update public.planner_ideas set tag_ids = array_remove(tag_ids, p_tag_id::text)
   where tag_ids @> array[p_tag_id::text];
  update public.planner_cards set saved_tag_ids = array_remove(saved_tag_ids, p_tag_id::text)
   where saved_tag_ids @> array[p_tag_id::text];
end $$;
